#pragma once

// Asks the desktop to keep the computer awake: a logind "sleep:idle"
// inhibitor on the system bus, else the session's screen-saver inhibit, else
// nothing. One request at a time; asking again while one is held does
// nothing. True when a request is held afterwards.
bool RequestKeepAwake();

// Gives the request back; nothing when none is held.
void ReleaseKeepAwake();
