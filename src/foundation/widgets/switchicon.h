#pragma once

#include <QIcon>

// The 16 x 16 switch picture the property editor shows for a boolean value
// instead of a check box.
QIcon GetSwitchIcon(bool on);
