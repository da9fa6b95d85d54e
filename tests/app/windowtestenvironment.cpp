// The window tests run side by side, each suite in a process of its own. No
// window takes the command port unless its test asks for it, so that no
// test waits on another for the port or finds it taken by chance.
#include <gtest/gtest.h>

#include "foundation/appstate.h"

namespace {

class WindowTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { AppState::CommandPort = 0; }
};

::testing::Environment* const windowTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowTestEnvironment);

}  // namespace
