#pragma once

class KXFont;

// The main window's list of recently used fonts as the editing records see
// it. The main window implements it and puts itself into
// AppState::recentFonts; without a main window nothing is queued.
class RecentFontService
{
public:
    virtual ~RecentFontService();

    // Keeps the font of the last text-property change; the main window adds
    // it to the preferences' recent fonts once changes have paused.
    virtual void QueueRecentFont(const KXFont& font) = 0;
};
