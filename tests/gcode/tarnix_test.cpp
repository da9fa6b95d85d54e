// The first Tarnix generation: GRBL with the maker's board and its own
// capability answers.

#include "devicecore/protocolregistry.h"
#include "gcode/protocol_tarnix1a3.h"
#include "gcode/protocol_tarnix1a4.h"
#include "gcode/protocolfactories.h"

#include <gtest/gtest.h>

#include <functional>

// Creates both first-generation models by name through the protocol registry and checks their
// command texts and capability answers. Both names run through the same expectations, so the two
// models must agree on each of them, and the trace tells which name a failure belongs to.
TEST(TarnixFirstGeneration, AnswersOfBothModels)
{
    RegisterProtocolFactories();
    for (const char* name : {"Tarnix 1 A3", "Tarnix 1 A4"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Protocol> created = CreateProtocol(QString::fromLatin1(name));
        // The cast gives null both for an empty result and for a protocol of another class, so the
        // next line covers either. It does not own the object; "created" keeps it alive for the
        // lambdas below.
        auto* tarnix = dynamic_cast<Protocol_Tarnix*>(created.get());
        ASSERT_NE(tarnix, nullptr);
        EXPECT_EQ(tarnix->GetName(), QString::fromLatin1(name));
        EXPECT_TRUE(tarnix->IsGrbl());
        EXPECT_TRUE(tarnix->bareLineFeedKeepAlive);
        EXPECT_EQ(tarnix->GetHomeCommand(), QByteArray("$H\n"));

        struct Row
        {
            const char* query;
            std::function<bool()> ask;
            bool answer;
        };
        // Wrapping each question in a lambda lets calls with an argument, such as
        // SupportsRotaryAxis(3), share the table with plain ones.
        const Row rows[] = {
            {"CanFillSimulatorSettings", [&] { return tarnix->CanFillSimulatorSettings(); }, true},
            {"FindsPortAutomatically", [&] { return tarnix->FindsPortAutomatically(); }, false},
            {"SupportsClustering", [&] { return tarnix->SupportsClustering(); }, false},
            {"SupportsConstantPowerOption", [&] { return tarnix->SupportsConstantPowerOption(); }, false},
            {"SupportsCutThrough", [&] { return tarnix->SupportsCutThrough(); }, true},
            {"SupportsJogCommand", [&] { return tarnix->SupportsJogCommand(); }, false},
            {"SupportsFocusZ", [&] { return tarnix->SupportsFocusZ(); }, false},
            {"SupportsSupportHeight", [&] { return tarnix->SupportsSupportHeight(); }, false},
            {"SupportsBlowerSpeed", [&] { return tarnix->SupportsBlowerSpeed(); }, false},
            {"HidesFastPausing", [&] { return tarnix->HidesFastPausing(); }, true},
            {"SupportsTestFire", [&] { return tarnix->SupportsTestFire(); }, true},
            {"SupportsRotarySetup", [&] { return tarnix->SupportsRotarySetup(); }, true},
            {"SupportsControllerFiles", [&] { return tarnix->SupportsControllerFiles(); }, false},
            {"SupportsRotaryAxis(1)", [&] { return tarnix->SupportsRotaryAxis(1); }, true},
            {"SupportsRotaryAxis(3)", [&] { return tarnix->SupportsRotaryAxis(3); }, false},
        };
        // EXPECT goes on after a mismatch, so one run shows all wrong answers.
        for (const Row& row : rows)
            EXPECT_EQ(row.ask(), row.answer) << row.query;
    }
}
