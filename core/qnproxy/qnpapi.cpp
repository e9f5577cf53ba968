#include "core/qnproxy/qnpapi.h"

namespace qnpapi {
void init()
{
}
} // namespace qnpapi
