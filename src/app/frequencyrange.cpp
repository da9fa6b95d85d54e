/*
 * Fills a range from the device's profile and puts its two ends in order; without a device the
 * defaults stand.
 */
#include "app/frequencyrange.h"

#include <QDebug>

#include <utility>

#include "devicecore/deviceprofile.h"

FrequencyRange ReadFrequencyRange(const DeviceProfile* device)
{
    FrequencyRange range;
    if (!device)
        return range;
    device->GetFloat(QStringLiteral("Laser_MinFreq"), range.min);
    device->GetFloat(QStringLiteral("Laser_MaxFreq"), range.max);
    // One key alone can lead here: a minimum of 100 with the default maximum of 80 gives 80 to
    // 100.
    if (range.min > range.max) {
        qWarning().noquote() << QStringLiteral("Laser_MinFreq %1 is above Laser_MaxFreq %2: using them swapped")
                                    .arg(double(range.min))
                                    .arg(double(range.max));
        std::swap(range.min, range.max);
        range.swapped = true;
    }
    return range;
}
