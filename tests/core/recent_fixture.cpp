// The session fixture shared with the session tests.
#include "tests/core/server_fixture.cpp"
