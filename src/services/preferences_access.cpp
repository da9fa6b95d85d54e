// Accessors that follow the current device, the geometry built on them, and
// the font and recent-file lists.

#include <QDir>
#include <algorithm>
#include <cmath>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"

namespace {

// Null when there is no application record or no device is selected; the accessors then work on
// the record's own values alone.
DeviceProfile* CurrentDevice()
{
    AppState* app = AppState::Current();
    return app ? app->deviceProfile : nullptr;
}

// The overloads let the accessor macro below pick the device call from the member's type: int,
// float or bool.
bool DeviceValue(const DeviceProfile& d, const QString& key, int& v) { return d.GetInt(key, v); }
bool DeviceValue(const DeviceProfile& d, const QString& key, float& v) { return d.GetFloat(key, v); }
bool DeviceValue(const DeviceProfile& d, const QString& key, bool& v) { return d.GetBool(key, v); }
void SetDeviceValue(DeviceProfile& d, const QString& key, int v) { d.SetInt(key, v); }
void SetDeviceValue(DeviceProfile& d, const QString& key, float v) { d.SetFloat(key, v); }
void SetDeviceValue(DeviceProfile& d, const QString& key, bool v) { d.SetBool(key, v); }

bool FamilyLess(const KXFont& a, const KXFont& b)
{
    return a.FamilyName.compare(b.FamilyName, Qt::CaseInsensitive) < 0;
}

// Appends the entry unless the same one is there, then keeps the list sorted.
void AddSortedFont(KXFontList& list, const KXFont& font)
{
    const bool present = std::any_of(list.begin(), list.end(),
                                     [&](const KXFont& f) { return f.IsSameEntry(font); });
    if (!present)
        list.append(KXFont(font.Flags, font.FamilyName));
    // Sorting also runs when nothing was added, which puts a list that was read unsorted in order.
    // The stable sort keeps names that differ only in case in their existing order.
    std::stable_sort(list.begin(), list.end(), FamilyLess);
}

} // namespace

// Each row of the device table becomes a getter and a setter. The getter asks the current device
// to refresh the record's member before returning it, so reading an option can change the record.
// The setter writes both places, so the value remains in the record when no device is selected.
#define KX_PREF_ACCESSORS(Type, Member, Key, Getter, Setter) \
    Type Preferences::Getter() \
    { \
        if (const DeviceProfile* d = CurrentDevice()) \
            DeviceValue(*d, QStringLiteral(Key), Member); \
        return Member; \
    } \
    void Preferences::Setter(Type value) \
    { \
        Member = value; \
        if (DeviceProfile* d = CurrentDevice()) \
            SetDeviceValue(*d, QStringLiteral(Key), value); \
    }
KX_PREFERENCES_DEVICE_FIELDS(KX_PREF_ACCESSORS)
#undef KX_PREF_ACCESSORS

Point2 Preferences::GetAnchorPoint(const Rect2& r)
{
    // The offset starts at the centre and moves by half a side, so any alignment value other than
    // 0 or 2 leaves the centre. For a rectangle at (10, 20) of 40 by 20, alignment 0 and 0 gives
    // dx = -20 and dy = 10, hence the point (10, 40).
    const float halfW = r.w / 2, halfH = r.h / 2;
    float dx = 0, dy = 0;
    switch (GetAlignH()) {
    case 0: dx = -halfW; break;
    case 2: dx = halfW; break;
    default: break;
    }
    switch (GetAlignV()) {
    case 0: dy = halfH; break;
    case 2: dy = -halfH; break;
    default: break;
    }
    // Only the offset from the centre is mirrored, not the rectangle's position: with MirrorX the
    // example above gives (50, 40).
    if (MirrorX)
        dx = -dx;
    if (MirrorY)
        dy = -dy;
    return Point2(r.x + halfW + dx, r.y + halfH + dy);
}

Point2 Preferences::MirrorPoint(const Point2& p) const
{
    return Point2(MirrorX ? -p.x : p.x, MirrorY ? -p.y : p.y);
}

void Preferences::MirrorAlignment(int& h, int& v) const
{
    // Swaps the two outer alignments, 0 and 2; 1 and other values stay as they are.
    auto flip = [](int& a) {
        if (a == 0)
            a = 2;
        else if (a == 2)
            a = 0;
    };
    if (MirrorX)
        flip(h);
    if (MirrorY)
        flip(v);
}

void Preferences::SnapToGrid(Point2& p)
{
    const float s = GetGridSnap();
    // A zero step must leave here, before the divisions below.
    if (s == 0.0f || !IsGridSnapEnabled())
        return;
    // std::round takes halves away from zero.
    p.x = s * float(std::round(double(p.x) / double(s)));
    // With a step of 5, 12.5 becomes 2.5 steps, rounds to 3 and gives 15; -12.5 gives -15.
    p.y = s * float(std::round(double(p.y) / double(s)));
}

void Preferences::AddFavoriteFont(const KXFont& font)
{
    AddSortedFont(FontFavorites, font);
    if (FontListChanged)
        FontListChanged();
}

void Preferences::AddHiddenFont(const KXFont& font)
{
    AddSortedFont(FontsHidden, font);
    if (FontListChanged)
        FontListChanged();
}

void Preferences::AddRecentFont(const KXFont& font)
{
    const bool present = std::any_of(FontRecents.begin(), FontRecents.end(),
                                     [&](const KXFont& f) { return f.IsSameEntry(font); });
    // A font already listed keeps its place and is not moved to the front. A new one goes first
    // and the list is cut to three: A, B, C with D added becomes D, A, B.
    if (!present) {
        FontRecents.prepend(KXFont(font.Flags, font.FamilyName));
        if (FontRecents.size() > 3)
            FontRecents.removeAt(3);
    }
    if (FontListChanged)
        FontListChanged();
}

bool Preferences::IsFontHidden(const KXFont& font) const
{
    // A plain scan: the list is short, and one read from a hand-edited file
    // need not be sorted.
    return std::any_of(FontsHidden.begin(), FontsHidden.end(), [&](const KXFont& f) { return f.IsSameEntry(font); });
}

void Preferences::AddRecentFile(const QString& path)
{
    // Names on Linux are exact: "a.kstx" and "A.kstx" are two files, and a
    // backslash is part of a name, not a folder separator.
    RecentFiles.removeAll(path);
    // Older entries of this path were just removed, so reopening a file moves it to the front
    // without a duplicate.
    RecentFiles.prepend(path);
    AddToRecentDocuments(path);
    if (RecentFiles.size() > MaxRecentFiles)
        RecentFiles.removeAt(MaxRecentFiles);
}

bool Preferences::GetRecentFile(int index, QString& path) const
{
    // On a bad index `path` keeps what the caller had in it.
    if (index < 0 || index >= RecentFiles.size())
        return false;
    path = RecentFiles.at(index);
    return true;
}
