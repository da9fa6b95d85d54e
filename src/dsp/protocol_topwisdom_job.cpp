/*
 * Builds the Topwisdom job: the plan's shapes and layers go through TopwisdomJobWriter with the
 * device's mirroring and process offsets, and the new bytes can then be XORed with the link key.
 */
#include "dsp/protocol_topwisdom.h"

#include "devicecore/deviceprofile.h"
#include "dsp/topwisdomjobwriter.h"
#include "planning/cutbuilder.h"

TopwisdomJobSettings Protocol_Topwisdom::JobSettings() const
{
    TopwisdomJobSettings js;
    if (deviceProfile) {
        js.mirrorX = deviceProfile->MirrorX;
        js.mirrorY = deviceProfile->MirrorY;
        js.enableProcessOffset = deviceProfile->EnableProcessOffset;
        js.processOffsetX = deviceProfile->ProcessOffsetX;
        js.processOffsetY = deviceProfile->ProcessOffsetY;
    }
    return js;
}

bool Protocol_Topwisdom::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int scramble)
{
    QVector<const CutSetting*> layers;
    layers.reserve(int(plan.settings.size()));
    for (const auto& setting : plan.settings)
        layers.append(setting.get());
    TopwisdomJobWriter writer(JobSettings());
    // Marks where the new bytes begin, so the XOR below leaves whatever the caller already had in
    // the buffer untouched.
    const int from = out.size();
    writer.Write(plan.shapes, layers, options, out);
    if (scramble) {
        const char key = static_cast<char>(link.Key());
        for (int i = from; i < out.size(); ++i)
            out[i] = static_cast<char>(out[i] ^ key);
    }
    return true;
}
