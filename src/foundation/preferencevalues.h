#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Every option kept in "prefs.ini", described once (the font lists, whose
// type belongs to the text area, are the three rows of
// KX_PREFERENCES_FONT_FIELDS in services/preferences.h). Each row is
//   X(member type, key and member name, default, read rule)
// and drives the members, their defaults, copying, reading and writing, so
// that none of them can miss a key another one knows about. The key is the
// member's name. "RadialArral_Start" and "RadialArral_End" are spelled that
// way in every file written so far and must stay so.
//
// Read rules (how a key is taken from JSON; see Preferences::ReadJson):
//   Plain             taken only when the JSON value has the member's type
//   ZeroIfMissing     like Plain, but a missing or mistyped value gives 0
//   RtlFromLocale     a missing or non-bool value follows the input locale
//   LegacyLoadDefault the older key "LoadDefaultLayers" wins and means false
//   DragHandle        read and written only when SaveDragHandleStates is on
//   AppendCapped      strings appended while the list holds fewer than 24
//   ReplaceList       list emptied first, then every string appended;
//                     written only when not empty
//   Hex               byte array stored as lower-case hexadecimal text;
//                     anything else empties it
//   AppendFonts       font objects appended to the list
#define KX_PREFERENCE_VALUE_FIELDS(X) \
    X(bool, SimpleMode, false, Plain) \
    X(bool, ReuseSingleInstance, true, Plain) \
    X(bool, ShowDockWindowHelp, true, Plain) \
    X(int, units, 0, ZeroIfMissing) \
    X(bool, LockAspect, true, Plain) \
    X(int, NodeCursorSize, 0, Plain) \
    X(int, ToolButtonSize, 2, Plain) \
    X(float, DisplayFontHeight, 7.0f, Plain) \
    X(float, DisplayTolerance, 1.0f, Plain) \
    X(bool, Antialiasing, true, Plain) \
    X(bool, FilledView, false, Plain) \
    X(bool, ReduceMotion, false, Plain) \
    X(bool, ShowFullSpanCursor, false, Plain) \
    X(bool, DarkBackground, false, Plain) \
    X(bool, ShowPaletteLabels, true, Plain) \
    X(bool, InvertMouseZoom, false, Plain) \
    X(bool, UseGestures, false, Plain) \
    X(bool, ShowCenterCross, false, Plain) \
    X(bool, ShowRotaryOnMain, false, Plain) \
    X(bool, ShowCylinderCorrectionOnMain, false, Plain) \
    X(bool, ShowLaserPosition, false, Plain) \
    X(QString, Language, {}, Plain) \
    X(bool, EnableRTL, false, RtlFromLocale) \
    X(bool, AlwaysTextDlg, false, Plain) \
    X(int, AlignH, 2, Plain) \
    X(int, AlignV, 0, Plain) \
    X(int, AnchorH, 1, Plain) \
    X(int, AnchorV, 1, Plain) \
    X(int, CutOrigin, 2, Plain) \
    X(int, GridShade, 224, Plain) \
    X(float, GridSpacing, 10.0f, Plain) \
    X(float, GridSnap, 1.0f, Plain) \
    X(bool, GridSnapEnabled, true, Plain) \
    X(float, ObjSnap, 10.0f, Plain) \
    X(bool, ObjSnapEnabled, true, Plain) \
    X(float, ClickSelTolerance, 3.0f, Plain) \
    X(float, DragSelThreshold, 2.0f, Plain) \
    X(float, OutputTolerance, 0.05f, Plain) \
    X(bool, SaveDragHandleStates, false, Plain) \
    X(bool, ShowScaleHandles, true, DragHandle) \
    X(bool, ShowMoveHandles, true, DragHandle) \
    X(bool, ShowRotateHandles, true, DragHandle) \
    X(bool, ShowShearHandles, true, DragHandle) \
    X(bool, LooseColorMatch, true, Plain) \
    X(bool, MatchToolLayerColors, false, Plain) \
    X(bool, DiscardOutOfBoundsShapes, true, Plain) \
    X(bool, LoadDefaultCutLayers, true, LegacyLoadDefault) \
    X(bool, GroupImportedShapes, false, Plain) \
    X(bool, SelectImportedShapes, true, Plain) \
    X(bool, ImportHiddenAILayers, false, Plain) \
    X(int, DXFUnits, 0, Plain) \
    X(bool, DXFAutoDetectUnits, true, Plain) \
    X(float, DXFAutoClose, 0.01f, Plain) \
    X(bool, DXFExportArcs, true, Plain) \
    X(bool, Svg96dpi, true, Plain) \
    X(bool, Hpgl_1000, false, Plain) \
    X(int, ProjectSaveVersion, 1, Plain) \
    X(bool, UseSystemClipboard, true, Plain) \
    X(bool, UseExternalFileDialog, false, Plain) \
    X(bool, BypassSystemDialogs, false, Plain) \
    X(QStringList, SerialPortExcludes, {}, ReplaceList) \
    X(QString, DefaultFontName, QStringLiteral("Arial"), Plain) \
    X(float, DefaultFontHeight, 25.0f, Plain) \
    X(QString, SHXPath, {}, Plain) \
    X(bool, Fonts_ShowTTF, true, Plain) \
    X(bool, Fonts_ShowSHX, true, Plain) \
    X(int, OffsetDirection, 0, Plain) \
    X(int, OffsetCorners, 0, Plain) \
    X(float, OffsetDistance, 5.0f, Plain) \
    X(bool, OffsetOuterOnly, false, Plain) \
    X(bool, OffsetSelectOutput, false, Plain) \
    X(bool, OffsetDeleteOriginals, false, Plain) \
    X(bool, OffsetOptimizeOutput, false, Plain) \
    X(bool, DockMoveAsGroup, true, Plain) \
    X(bool, DockLockInner, true, Plain) \
    X(float, DockPadding, 0.0f, Plain) \
    X(float, GridArray_XSpace, 5.0f, Plain) \
    X(float, GridArray_YSpace, 5.0f, Plain) \
    X(bool, GridArray_XReverse, false, Plain) \
    X(bool, GridArray_YReverse, false, Plain) \
    X(bool, GridArray_BetweenCentersX, false, Plain) \
    X(bool, GridArray_BetweenCentersY, false, Plain) \
    X(bool, GridArray_CreateVirtual, false, Plain) \
    X(bool, GridArray_XShiftByHalf, false, Plain) \
    X(bool, GridArray_YShiftByHalf, false, Plain) \
    X(bool, GridArray_RandomOrientation, false, Plain) \
    X(int, GridArray_RandomSeed, 0, Plain) \
    X(bool, GridArray_SelectResults, true, Plain) \
    X(bool, GridArray_GroupResults, true, Plain) \
    X(float, RadialArral_Start, 0.0f, Plain) \
    X(float, RadialArral_End, 360.0f, Plain) \
    X(int, RadialArray_NumCopies, 8, Plain) \
    X(bool, RadialArray_RotateCopies, true, Plain) \
    X(bool, RadialArray_UseLastAsCenter, true, Plain) \
    X(bool, RadialArray_SelectResults, true, Plain) \
    X(bool, RadialArray_GroupResults, false, Plain) \
    X(bool, PreviewShowTraversals, true, Plain) \
    X(bool, PreviewShadeByPower, false, Plain) \
    X(bool, PreviewInverted, false, Plain) \
    X(float, PreviewRapidRate, 200.0f, Plain) \
    X(int, PreviewPlaySpeed, 0, Plain) \
    X(bool, DeleteAfterTrace, false, Plain) \
    X(int, Frame_Mode, 1, Plain) \
    X(bool, Frame_Individually, true, Plain) \
    X(bool, Frame_OutsideOnly, true, Plain) \
    X(bool, Frame_ImageBounds, false, Plain) \
    X(int, Optimize_ByLayer, 0, Plain) \
    X(int, Optimize_ByGroup, -1, Plain) \
    X(int, Optimize_ByPriority, 1, Plain) \
    X(int, Optimize_WhichDirection, 0, Plain) \
    X(bool, Optimize_OptimizeCuts, true, Plain) \
    X(bool, Optimize_InnerToOuter, true, Plain) \
    X(bool, Optimize_CutPriority, true, Plain) \
    X(bool, Optimize_ByDirection, false, Plain) \
    X(bool, Optimize_ReduceTravel, true, Plain) \
    X(bool, Optimize_HideBacklash, false, Plain) \
    X(bool, Optimize_ReduceDirChanges, false, Plain) \
    X(bool, Optimize_OptimalEntryPoint, false, Plain) \
    X(bool, Optimize_ChooseCorners, false, Plain) \
    X(bool, Optimize_AllowReverse, true, Plain) \
    X(bool, Optimize_RemoveOverlaps, false, Plain) \
    X(float, Optimize_OverlapDist, 0.025f, Plain) \
    X(bool, Optimize_CutSelected, false, Plain) \
    X(bool, Optimize_UseSelectedOrigin, false, Plain) \
    X(bool, SaveSelectionPrefsToProject, false, Plain) \
    X(bool, SaveJobOriginPrefsToProject, false, Plain) \
    X(float, ControlMoveIncrement, 1.0f, Plain) \
    X(float, NormalMoveIncrement, 5.0f, Plain) \
    X(float, ShiftMoveIncrement, 20.0f, Plain) \
    X(float, MoveJogSpeed, 100.0f, Plain) \
    X(float, MoveJogZSpeed, 10.0f, Plain) \
    X(float, MoveJogDistance, 10.0f, Plain) \
    X(bool, JogContinuous, false, Plain) \
    X(float, SupportHeight, 10.0f, Plain) \
    X(bool, PlayFailedTransferSound, true, Plain) \
    X(bool, IgnoreStartIfMonitorOff, false, Plain) \
    X(bool, ShowAlarm2Helper, true, Plain) \
    X(bool, ShowConnectionLostHelper, true, Plain) \
    X(QString, DocumentationSite, QStringLiteral("https://kestrelux.org/docs/"), Plain) \
    X(QString, NestingToolUrl, {}, Plain) \
    X(bool, SaveJobLog, false, Plain) \
    X(int, AutoSaveSeconds, 120, Plain) \
    X(bool, AutoCheckForUpdates, true, Plain) \
    X(int, LastUpdateCheck, 0, Plain) \
    X(bool, UseDefaultCameraCapture, false, Plain) \
    X(bool, UseHighestCameraRes, true, Plain) \
    X(bool, ColorCameraView, true, Plain) \
    X(bool, CameraRotate90, false, Plain) \
    X(QString, LastProjectPath, {}, Plain) \
    X(QString, LastImportPath, {}, Plain) \
    X(QString, LastLibraryPath, {}, Plain) \
    X(QString, LastArtLibraryPath, {}, Plain) \
    X(QString, LastCSVPath, {}, Plain) \
    X(QString, LastExportPath, {}, Plain) \
    X(QString, LastExportType, {}, Plain) \
    X(QString, LastMachineSettingsPath, {}, Plain) \
    X(QStringList, RecentFiles, {}, AppendCapped) \
    X(QStringList, MaterialLibraries, {}, ReplaceList) \
    X(QStringList, ArtLibraries, {}, ReplaceList) \
    X(QByteArray, WindowState, {}, Hex) \
    X(float, WindowPosX, -1.0f, Plain) \
    X(float, WindowPosY, -1.0f, Plain) \
    X(float, WindowSizeX, -1.0f, Plain) \
    X(float, WindowSizeY, -1.0f, Plain) \
    X(bool, WindowIsMaximized, false, Plain) \
    X(float, PreviewPosX, -1.0f, Plain) \
    X(float, PreviewPosY, -1.0f, Plain) \
    X(float, PreviewSizeX, -1.0f, Plain) \
    X(float, PreviewSizeY, -1.0f, Plain) \
    X(float, AdjustImgPosX, -1.0f, Plain) \
    X(float, AdjustImgPosY, -1.0f, Plain) \
    X(float, AdjustImgSizeX, -1.0f, Plain) \
    X(float, AdjustImgSizeY, -1.0f, Plain) \
    X(float, MachineSettingsPosX, -1.0f, Plain) \
    X(float, MachineSettingsPosY, -1.0f, Plain) \
    X(float, MachineSettingsSizeX, -1.0f, Plain) \
    X(float, MachineSettingsSizeY, -1.0f, Plain) \
    X(float, BoolHelpPosX, -1.0f, Plain) \
    X(float, BoolHelpPosY, -1.0f, Plain) \
    X(float, MeasurePosX, -1.0f, Plain) \
    X(float, MeasurePosY, -1.0f, Plain) \
    X(int, LastBarCode_EvalType, 0, ZeroIfMissing) \
    X(int, LastBarCode_VarOffset, 0, Plain) \
    X(int, LastBarCode_CodeType, 58, Plain) \
    X(bool, LastBarCode_ShowText, true, Plain) \
    X(int, LastBarCode_Opt1, -1, Plain) \
    X(int, LastBarCode_Opt2, 0, Plain) \
    X(int, LastBarCode_Opt3, 0, Plain) \
    X(bool, LastBarCode_ProcessControlChars, false, Plain) \
    X(bool, ShowWin32Warning, true, Plain) \
    X(bool, ShowLinuxEOLWarning, true, Plain) \
    X(bool, ShowLockedShapesWarning, true, Plain) \
    X(int, DefaultDevice, -1, Plain)

// The options a device may carry in its own settings, with the key there:
//   X(member type, member, key in the device's Settings, getter, setter)
// A getter takes the current device's value into the member when the device
// holds the key with the right type, then returns the member; a setter
// changes the member and, when a device is current, the device too.
#define KX_PREFERENCES_DEVICE_FIELDS(X) \
    X(int, AlignH, "AlignH", GetAlignH, SetAlignH) \
    X(int, AlignV, "AlignV", GetAlignV, SetAlignV) \
    X(int, CutOrigin, "CutOrigin", GetCutOrigin, SetCutOrigin) \
    X(int, units, "Units", GetUnits, SetUnits) \
    X(int, GridShade, "GridShade", GetGridShade, SetGridShade) \
    X(float, GridSpacing, "GridSpacing", GetGridSpacing, SetGridSpacing) \
    X(float, GridSnap, "GridSnap", GetGridSnap, SetGridSnap) \
    X(bool, GridSnapEnabled, "GridSnapEnabled", IsGridSnapEnabled, SetGridSnapEnabled) \
    X(float, ObjSnap, "ObjSnap", GetObjSnap, SetObjSnap) \
    X(bool, ObjSnapEnabled, "ObjSnapEnabled", IsObjSnapEnabled, SetObjSnapEnabled) \
    X(float, ClickSelTolerance, "ClickSelTolerance", GetClickSelTolerance, SetClickSelTolerance)

// The preference key store: the options of the table above and the run-time
// state derived from the current device, as every area reads them. The whole
// record, Preferences (services/preferences.h), adds the font lists, the
// device list and the files; the areas below the services see it as this
// class, through CurrentPreferenceValues() or AppState::preferences.Values().
class PreferenceValues
{
public:
    enum class ReadRule
    {
        Plain,
        ZeroIfMissing,
        RtlFromLocale,
        LegacyLoadDefault,
        DragHandle,
        AppendCapped,
        ReplaceList,
        Hex,
        AppendFonts,
    };

    PreferenceValues() = default;
    PreferenceValues(const PreferenceValues&) = default;
    PreferenceValues& operator=(const PreferenceValues&) = default;
    virtual ~PreferenceValues();

    // The options that follow the current device. Here they give and change
    // the member only; the whole record also reads and writes the device.
#define KX_PREF_ACCESSORS(Type, Member, Key, Getter, Setter) \
    virtual Type Getter(); \
    virtual void Setter(Type value);
    KX_PREFERENCES_DEVICE_FIELDS(KX_PREF_ACCESSORS)
#undef KX_PREF_ACCESSORS

#define KX_PREF_MEMBER(Type, Name, Default, Rule) Type Name = Default;
    KX_PREFERENCE_VALUE_FIELDS(KX_PREF_MEMBER)
#undef KX_PREF_MEMBER

    // Run-time state, never saved.
    bool MirrorX = false;           // the current device's MirrorX, set when a device is applied
    bool MirrorY = false;           // the current device's MirrorY
    // Identical bitmap images share one pooled copy (on from start-up, not
    // saved; the project readers switch it on while they read).
    bool ImageCache = true;
    // The axis calibration's memory for the program run: the axis last
    // calibrated and the requested distance last entered per axis name.
    QString CalibrateLastAxis;
    QMap<QString, double> CalibrateRequestedDistances;
};

// The running program's preference key store; null when there is no
// application record or it holds no preferences.
PreferenceValues* CurrentPreferenceValues();
