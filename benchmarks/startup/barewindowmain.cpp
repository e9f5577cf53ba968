// The bare Qt window as a program of its own, linking nothing but Qt Widgets.

#include "benchmarks/startup/barewindow.h"

int main(int argc, char **argv)
{
    return RunBareWindow(argc, argv);
}
