// The icon in the notification area.
#pragma once

// Identifier of the engine's icon in the messages it sends to window 0.
constexpr unsigned kTrayIconId = 123;

// Removes the icon when it is shown.
void tray_remove();
