#include "ui/common/laterwindows.h"

namespace laterwindows {

namespace {

std::function<void()> &Builder()
{
    static std::function<void()> builder;
    return builder;
}

} // namespace

void Install(std::function<void()> buildAll)
{
    Builder() = std::move(buildAll);
}

void BuildNow()
{
    // A copy: building may install another builder.
    const std::function<void()> builder = Builder();
    if (builder)
        builder();
}

} // namespace laterwindows
