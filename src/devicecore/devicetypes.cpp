/*
 * Describes the built-in device types by filling in the public fields of ProtocolDescriptor. Each
 * constructor hands its base a name, an icon path and one or two connection types, then overrides
 * defaults directly or through the helpers FixedBed, Galvo and Dsp. A field that neither a
 * constructor nor its helper sets keeps the initializer of the base class, so a changed default
 * there reaches the types here that are silent about it. The name is more than a label: it is the
 * member key in the device-types file, so two types must not share one.
 */
#include "devicecore/devicetypes.h"

#include "devicecore/connectiontypeinfo.h"

#include <QCoreApplication>

namespace {

// A machine with one bed size, its origin preset and no optional Z.
void FixedBed(ProtocolDescriptor& d, float width, float height, float finishX, float finishY)
{
    // The finish position is passed separately because it does not follow from the size: a 410 x
    // 285 bed finishes at 410, 285, but the 500 x 300 one at 0, 300.
    d.DefaultWidth = width;
    d.DefaultHeight = height;
    d.DefaultFinishX = finishX;
    d.DefaultFinishY = finishY;
    d.FixedWorkArea = true;
    d.OriginPreset = true;
    d.OriginEditable = false;
    // DefaultEnableZ is not touched here, so a type that wants Z on sets it after the call.
    d.EnableZOptional = false;
}

// A galvo head: a preset origin that cannot be moved, never homed on start-up.
void Galvo(ProtocolDescriptor& d)
{
    // This flag makes GetKindName answer "Galvo". The default size is left at 0 x 0.
    d.GalvoKind = true;
    d.OriginPreset = true;
    d.OriginEditable = false;
    d.DefaultHomeOnStartup = false;
}

// A DSP controller: preset but editable origin, both axes mirrored.
void Dsp(ProtocolDescriptor& d)
{
    // GetKindName tests this flag before GalvoKind, so it decides the kind if both are set.
    // Start-up homing keeps the base default, which is on.
    d.DspKind = true;
    d.OriginPreset = true;
    d.OriginEditable = true;
    d.DefaultMirrorX = true;
    d.DefaultMirrorY = true;
}

} // namespace

DesignDescriptor::DesignDescriptor() : ProtocolDescriptor(QStringLiteral("No Machine"), QStringLiteral(":/res/icons/ghostie.png"), kConnNone)
{
    // QT_TRANSLATE_NOOP only marks the text for translation and leaves it in the source language.
    // The lookup happens on display, with this exact text as key, so rewording it orphans existing
    // translations.
    Description = QT_TRANSLATE_NOOP("Protocol", "This is a dummy device type that only lets you work on the design.");
    DefaultWidth = 300;
    DefaultHeight = 200;
    DefaultHomeOnStartup = false;
}

CanCamDescriptor::CanCamDescriptor() : ProtocolDescriptor(QStringLiteral("CanCam"), QStringLiteral(":/res/graphics/cancam_logo.png"), kConnSerial)
{
    HomeOnStartupOptional = true;
    DefaultHomeOnStartup = false;
}

GCodeGenericDescriptor::GCodeGenericDescriptor()
    : ProtocolDescriptor(QStringLiteral("Custom GCode"), QStringLiteral(":/res/icons/kestrelux-square-256.png"), kConnSerial, kConnTCP)
{
    // Homing is optional and starts switched off; GRBL and Gerbil-STM also make it optional but
    // keep the base default, on.
    HomeOnStartupOptional = true;
    DefaultHomeOnStartup = false;
}

GerbilDescriptor::GerbilDescriptor() : ProtocolDescriptor(QStringLiteral("Gerbil-STM"), QStringLiteral(":/res/icons/gerbil_logo.png"), kConnSerial)
{
    HomeOnStartupOptional = true;
}

GrblDescriptor::GrblDescriptor() : ProtocolDescriptor(QStringLiteral("GRBL"), QStringLiteral(":/res/icons/grbl_logo.png"), kConnSerial, kConnTCP)
{
    Description = QT_TRANSLATE_NOOP("Protocol", "Use this for GRBL 1.1f or higher, using variable power mode (M4)");
    HomeOnStartupOptional = true;
}

GrblLPCDescriptor::GrblLPCDescriptor() : ProtocolDescriptor(QStringLiteral("GRBL-LPC"), QStringLiteral(":/res/icons/grbl_logo.png"), kConnSerial, kConnTCP)
{
    DefaultWidth = 300;
    DefaultHeight = 200;
    HomeOnStartupOptional = true;
}

GrblM3Descriptor::GrblM3Descriptor()
    : ProtocolDescriptor(QStringLiteral("GRBL-M3 (1.1e or earlier)"), QStringLiteral(":/res/icons/grbl_logo.png"), kConnSerial)
{
    // The adjacent literals are joined into a single string, which is the translation key, so an
    // edit to either half changes the key.
    Description = QT_TRANSLATE_NOOP("Protocol", "Use this for GRBL 1.1e or earlier, using constant power mode (M3) - "
                                                "EleksMaker, X-Carve, Shapeoko, etc");
    HomeOnStartupOptional = true;
}

// With kConnNone the list of connection types still has one entry, so its first element can be
// read as the default.
LinuxCNCDescriptor::LinuxCNCDescriptor() : ProtocolDescriptor(QStringLiteral("LinuxCNC"), QStringLiteral(":/res/icons/linuxcnc_logo.png"), kConnNone)
{
    DefaultHomeOnStartup = false;
}

MarlinDescriptor::MarlinDescriptor() : ProtocolDescriptor(QStringLiteral("Marlin"), QStringLiteral(":/res/icons/marlin_logo.png"), kConnSerial)
{
    DefaultHomeOnStartup = false;
}

SmoothieDescriptor::SmoothieDescriptor() : ProtocolDescriptor(QStringLiteral("Smoothieware"), QStringLiteral(":/res/icons/smoothie-icon.png"), kConnSerial)
{
    // A new device starts with a 300 x 200 area, but FixedWorkArea stays false.
    DefaultWidth = 300;
    DefaultHeight = 200;
    HomeOnStartupOptional = true;
}

SnapMakerDescriptor::SnapMakerDescriptor() : ProtocolDescriptor(QStringLiteral("SnapMaker"), QStringLiteral(":/res/icons/marlin_logo.png"), kConnSerial)
{
    DefaultHomeOnStartup = false;
}

BSLDescriptor::BSLDescriptor() : ProtocolDescriptor(QStringLiteral("BSLFiber"), QStringLiteral(":/res/icons/BSL_logo.png"), kConnNone)
{
    Galvo(*this);
}

CubiioDescriptor::CubiioDescriptor() : ProtocolDescriptor(QStringLiteral("Cubiio 2"), QStringLiteral(":/res/icons/Cubiio-Logo.png"), kConnHTTP)
{
    // The type's sizes are in its models; a new device starts at 0 x 0.
    Models = {DeviceModelSize(QStringLiteral("Cubiio 2"), 300, 220), DeviceModelSize(QStringLiteral("Cubiio 2 Plus"), 420, 300)};
    // These are the origin and Z choices of FixedBed, set by hand because FixedBed would also
    // store one size and mark the work area as fixed.
    OriginPreset = true;
    OriginEditable = false;
    EnableZOptional = false;
    DefaultEnableZ = true;
}

Tarnix1A3Descriptor::Tarnix1A3Descriptor() : ProtocolDescriptor(QStringLiteral("Tarnix 1 A3"), QStringLiteral(":/res/icons/quorren-logo-w.png"), kConnSerial)
{
    FixedBed(*this, 410, 285, 410, 285);
}

Tarnix1A4Descriptor::Tarnix1A4Descriptor() : ProtocolDescriptor(QStringLiteral("Tarnix 1 A4"), QStringLiteral(":/res/icons/quorren-logo-w.png"), kConnSerial)
{
    FixedBed(*this, 300, 210, 300, 210);
}

Tarnix2Descriptor::Tarnix2Descriptor()
    : ProtocolDescriptor(QStringLiteral("Tarnix 2 / Core"), QStringLiteral(":/res/icons/quorren-logo-w.png"), kConnSerial, kConnTCP)
{
    // The finish point has X 0 and Y equal to the bed height, unlike the Tarnix 1 types, where
    // both coordinates equal the bed size.
    FixedBed(*this, 500, 300, 0, 300);
    DefaultHomeOnStartup = false;
    DefaultEnableZ = true;
}

Tarnix3Descriptor::Tarnix3Descriptor()
    : ProtocolDescriptor(QStringLiteral("Tarnix Pro"), QStringLiteral(":/res/icons/quorren-logo-w.png"), kConnSerial, kConnTCP)
{
    FixedBed(*this, 510, 320, 0, 320);
    DefaultHomeOnStartup = false;
    // Z is on by default while EnableZOptional is false from FixedBed.
    DefaultEnableZ = true;
}

FabKitDescriptor::FabKitDescriptor() : ProtocolDescriptor(QStringLiteral("FabKit"), QStringLiteral(":/res/icons/fabcreator_logo_2.png"), kConnSerial)
{
    HomeOnStartupOptional = true;
}

iLaserDescriptor::iLaserDescriptor() : ProtocolDescriptor(QStringLiteral("iLaser"), QStringLiteral(":/res/icons/ilaser-icon.png"), kConnSerial)
{
    DefaultWidth = 580;
    DefaultHeight = 380;
    OriginPreset = true;
    OriginEditable = false;
    // Both axes are mirrored as in Dsp, but DspKind stays false, so GetKindName answers "GCode",
    // and the origin is not editable.
    DefaultMirrorX = true;
    DefaultMirrorY = true;
}

// DeviceProfile compares its own name with the text "JCZFiber" to decide whether the galvo layers
// in "CutList" are read and written. Renaming the type here alone would break that match.
JCZFiberDescriptor::JCZFiberDescriptor() : ProtocolDescriptor(QStringLiteral("JCZFiber"), QStringLiteral(":/res/icons/JCZ_logo.png"), kConnLibUSB)
{
    Galvo(*this);
}

RuidaDescriptor::RuidaDescriptor() : ProtocolDescriptor(QStringLiteral("Ruida"), QStringLiteral(":/res/icons/ruida_logo.png"), kConnUDP)
{
    Description = QT_TRANSLATE_NOOP("Protocol", "Use this device for Ruida, Grendale LS, Kavendor Nova, LightObject R5, "
                                                "Voccell DLS, Baisheng, etc");
    // The base constructors take at most two connection types, so the whole list is replaced. The
    // first entry is the default and must stay in front.
    ConnectionTypes = {kConnUDP, kConnSerial, kConnCDM, kConnRelay};
    Dsp(*this);
}

// Serial comes first and is therefore the default; LibUSB is the alternative.
TopWisdomDescriptor::TopWisdomDescriptor()
    : ProtocolDescriptor(QStringLiteral("TopWisdom"), QStringLiteral(":/res/icons/topwisdom_logo.png"), kConnSerial, kConnLibUSB)
{
    Dsp(*this);
}

TrocenDescriptor::TrocenDescriptor() : ProtocolDescriptor(QStringLiteral("Trocen-AWC"), QStringLiteral(":/res/icons/trocen_logo.png"), kConnUDP)
{
    Description = QT_TRANSLATE_NOOP("Protocol", "Use this device for Trocen AWC608, AWC708c, Grendale HP series, and "
                                                "LightObject X7 DSP");
    // Replaces the one-entry list from the base constructor and keeps UDP in front as the default.
    ConnectionTypes = {kConnUDP, kConnLibUSB, kConnSerial};
    Dsp(*this);
}

XToolDescriptor::XToolDescriptor() : ProtocolDescriptor(QStringLiteral("xTool"), QStringLiteral(":/res/icons/XTool_logo.png"), kConnSerial, kConnTCP)
{
    Description = QT_TRANSLATE_NOOP("Protocol", "Use this for xTool devices");
    HomeOnStartupOptional = true;
}
