// The calibration's settings keys and the picture-size scaling.
#include "camera/cameracalibration.h"

#include "devicecore/deviceprofile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Checks how a CameraCalibration moves to and from a device profile's JSON settings, and how its
// matrices adapt to another picture size. Most tests build a profile from JSON text, let ReadJson
// fill a calibration and then look at its fields; others write with WriteJson or
// SetInversePerspective and read the result back into a fresh object. Matrices are stored as nine
// numbers column by column, while the code addresses them by row and column, and many expected
// values rest on that.
QJsonArray Numbers(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// Text that does not parse gives an empty object, so a typing error in the JSON shows up as
// missing keys and not as a parse failure.
DeviceProfile ProfileWith(const char* json)
{
    DeviceProfile profile;
    profile.Settings = QJsonDocument::fromJson(json).object();
    return profile;
}

// A complete, valid record that several tests start from. The fractional width and the unequal
// off-diagonal entries are there to be noticed: they reveal rounding and a swapped row and column
// order.
const char* kCalibrated = R"({
    "cameraSizeX": 2592.7, "cameraSizeY": 1944,
    "cameraIsFisheye": false,
    "cameraMatrix": [1800, 0, 0, 0.5, 1790, 0, 1300, 970, 1],
    "distortionMatrix": [-0.3, 0.1, 0.001, -0.002, -0.02],
    "inversePerspective": [1.1, 0.01, 0.0001, 0.02, 0.9, 0.00002, -50, 30, 1],
    "mapScale": 1.5
})";

} // namespace

// Entry i of a stored matrix lands in row i % 3, column i / 3. The 0.5 at index 3 is therefore
// read at (0, 1), and the -50 at index 6 of the inverse perspective at (0, 2).
TEST(CameraCalibrationKeys, ReadsEveryKeyColumnByColumn)
{
    const DeviceProfile profile = ProfileWith(kCalibrated);
    CameraCalibration c;
    c.ReadJson(&profile);
    // The fraction of 2592.7 is cut off; rounding would give 2593.
    EXPECT_EQ(c.cameraSizeX, 2592);
    EXPECT_EQ(c.cameraSizeY, 1944);
    EXPECT_FALSE(c.cameraIsFisheye);
    EXPECT_TRUE(c.isCalibrated);
    // Asserted and not just expected, because reading elements of an empty matrix below would be
    // invalid.
    ASSERT_EQ(c.cameraMatrix.size(), cv::Size(3, 3));
    // [fx, 0, 0, skew, fy, 0, cx, cy, 1]
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(0, 0), 1800);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(0, 1), 0.5);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(1, 1), 1790);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(0, 2), 1300);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(1, 2), 970);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(1, 0), 0);
    EXPECT_DOUBLE_EQ(c.cameraMatrix.at<double>(2, 2), 1);
    // The coefficients form a single column, so the row count is their number.
    ASSERT_EQ(c.distortionMatrix.rows, 5);
    EXPECT_DOUBLE_EQ(c.distortionMatrix.at<double>(4, 0), -0.02);
    ASSERT_TRUE(c.hasInversePerspective);
    EXPECT_DOUBLE_EQ(c.inversePerspective.at<double>(1, 0), 0.01);
    EXPECT_DOUBLE_EQ(c.inversePerspective.at<double>(0, 2), -50);
    EXPECT_DOUBLE_EQ(c.inversePerspective.at<double>(1, 2), 30);
    EXPECT_FLOAT_EQ(c.mapScale, 1.5f);
}

// Each case spoils or varies one key of the valid record and leaves the rest alone, so the outcome
// can be traced to that key.
TEST(CameraCalibrationKeys, ValuesOfWrongTypeOrLengthAreSkipped)
{
    struct Case
    {
        const char* name;
        const char* key;
        QJsonValue value;
        bool fisheye;
        bool calibrated;  // after the read
        int coefficients; // rows of distortionMatrix, 0 = as before (empty)
    };
    // A matrix must have exactly nine numbers; text is not converted and null does not count as 0.
    // Coefficients are more lenient: the standard model keeps the first five and also accepts
    // four, the fisheye model keeps four, and three are refused. A refused matrix still lets the
    // coefficients be read, hence 5 rows without being calibrated.
    const Case cases[] = {
        {"matrix of 8", "cameraMatrix", Numbers({1, 0, 0, 0, 1, 0, 0, 0}), false, false, 5},
        {"matrix of 10", "cameraMatrix", Numbers({1, 0, 0, 0, 1, 0, 0, 0, 1, 0}), false, false, 5},
        {"matrix with text", "cameraMatrix", QJsonArray{1, 0, 0, 0, 1, 0, 0, "0", 1}, false, false, 5},
        {"matrix as object", "cameraMatrix", QJsonObject{{"a", 1}}, false, false, 5},
        {"8 coefficients, standard", "distortionMatrix", Numbers({1, 2, 3, 4, 5, 6, 7, 8}), false, true, 5},
        {"5 coefficients, fisheye", "distortionMatrix", Numbers({1, 2, 3, 4, 5}), true, true, 4},
        {"4 coefficients, standard", "distortionMatrix", Numbers({1, 2, 3, 4}), false, true, 4},
        {"3 coefficients", "distortionMatrix", Numbers({1, 2, 3}), false, false, 0},
        {"coefficients as a number", "distortionMatrix", QJsonValue(0.5), false, false, 0},
        {"coefficient null", "distortionMatrix", QJsonArray{1, 2, QJsonValue(), 4, 5}, false, false, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        DeviceProfile profile = ProfileWith(kCalibrated);
        // Inserting replaces the value already in the record. The lens type goes in as well
        // because it decides how many coefficients are kept.
        profile.Settings.insert(QStringLiteral("cameraIsFisheye"), t.fisheye);
        profile.Settings.insert(QString::fromLatin1(t.key), t.value);
        CameraCalibration c;
        c.ReadJson(&profile);
        EXPECT_EQ(c.isCalibrated, t.calibrated);
        EXPECT_EQ(c.distortionMatrix.rows, t.coefficients);
        // The test coefficients count up from 1, so the last one kept equals the number kept: 5 of
        // the 8 leaves a 5 in row 4. Matrix cases still hold the record's own coefficients and are
        // left out.
        if (t.coefficients > 0 && QString::fromLatin1(t.key) == QLatin1String("distortionMatrix")) {
            EXPECT_DOUBLE_EQ(c.distortionMatrix.at<double>(t.coefficients - 1, 0), double(t.coefficients));
        }
        if (QString::fromLatin1(t.key) == QLatin1String("cameraMatrix")) {
            EXPECT_TRUE(c.cameraMatrix.empty()) << "a bad matrix leaves the record's matrix as it was";
        }
    }
}

TEST(CameraCalibrationKeys, MissingOrMistypedScalarsTakeTheirDefaults)
{
    // The fields start away from their defaults, so the test tells a value that was reset from one
    // that was merely left alone.
    CameraCalibration c;
    c.cameraSizeX = 640;
    c.cameraIsFisheye = true;
    c.mapScale = 3.0f;
    // Each value has a near miss of a type: a number as text, 1 in place of true, and a matrix
    // with eight entries. The text "640" even matches the width set above, yet the result must be
    // 0.
    const DeviceProfile profile =
        ProfileWith(R"({"cameraSizeX": "640", "cameraIsFisheye": 1, "inversePerspective": [1,0,0,0,1,0,0,0]})");
    c.ReadJson(&profile);
    EXPECT_EQ(c.cameraSizeX, 0);
    EXPECT_EQ(c.cameraSizeY, 0);
    EXPECT_FALSE(c.cameraIsFisheye);
    EXPECT_FLOAT_EQ(c.mapScale, 1.0f);
    EXPECT_FALSE(c.hasInversePerspective);
    EXPECT_FALSE(c.isCalibrated);

    c.ReadJson(nullptr); // nothing, no crash
}

// The stored 7 is replaced by 1 and the other entries are not divided by it: 0.001 stays 0.001.
TEST(CameraCalibrationKeys, InversePerspectiveCornerIsAlwaysOne)
{
    const DeviceProfile profile = ProfileWith(R"({"inversePerspective": [2, 0, 0.001, 0, 2, 0, 5, 6, 7]})");
    CameraCalibration c;
    c.ReadJson(&profile);
    ASSERT_TRUE(c.hasInversePerspective);
    EXPECT_DOUBLE_EQ(c.inversePerspective.at<double>(2, 2), 1.0);
    EXPECT_DOUBLE_EQ(c.inversePerspective.at<double>(2, 0), 0.001);
}

// The lens travels from source to written, to target, to read, and must come out exactly equal,
// with no tolerance.
TEST(CameraCalibrationKeys, WriteThenReadGivesTheSameLens)
{
    const DeviceProfile source = ProfileWith(kCalibrated);
    CameraCalibration written;
    written.ReadJson(&source);

    DeviceProfile target;
    written.WriteJson(&target);
    // WriteJson leaves these two keys out even though the object has read both. The inverse
    // perspective is saved through SetInversePerspective.
    EXPECT_FALSE(target.Settings.contains(QStringLiteral("inversePerspective")));
    EXPECT_FALSE(target.Settings.contains(QStringLiteral("mapScale")));
    // Comparing the arrays also proves that writing uses the same column order as reading.
    EXPECT_EQ(target.Settings.value(QStringLiteral("cameraMatrix")).toArray(),
              source.Settings.value(QStringLiteral("cameraMatrix")).toArray());
    EXPECT_EQ(target.Settings.value(QStringLiteral("distortionMatrix")).toArray(),
              source.Settings.value(QStringLiteral("distortionMatrix")).toArray());

    CameraCalibration read;
    read.ReadJson(&target);
    EXPECT_TRUE(read.isCalibrated);
    EXPECT_EQ(read.cameraSizeX, 2592);
    EXPECT_EQ(cv::norm(read.cameraMatrix, written.cameraMatrix, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(read.distortionMatrix, written.distortionMatrix, cv::NORM_INF), 0.0);
}

TEST(CameraCalibrationKeys, WriteWithZeroSizeLeavesTheSizeKeys)
{
    DeviceProfile profile = ProfileWith(R"({"cameraSizeX": 1280, "cameraSizeY": 720})");
    CameraCalibration c; // never read or solved: no lens to write either
    // Only the height is set. With the width at 0 neither size key may change, so 480 must not
    // replace the stored 720.
    c.cameraSizeY = 480;
    c.WriteJson(&profile);
    EXPECT_EQ(profile.Settings.value(QStringLiteral("cameraSizeX")).toDouble(), 1280);
    EXPECT_EQ(profile.Settings.value(QStringLiteral("cameraSizeY")).toDouble(), 720);
    // The fallback is true, so getting false proves that the key was written.
    EXPECT_EQ(profile.Settings.value(QStringLiteral("cameraIsFisheye")).toBool(true), false);
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("cameraMatrix")));
    c.WriteJson(nullptr);
}

// SetInversePerspective takes a matrix valid for the given picture size and keeps it relative to
// the camera size; asking for the same picture size must undo that up to rounding.
TEST(CameraCalibrationKeys, InversePerspectiveRoundTripsThroughAnotherPictureSize)
{
    const cv::Matx33d h(1.2, 0.05, -40, 0.02, 0.95, 25, 0.0001, 0.00003, 1);
    struct Case
    {
        int cameraW, cameraH, pictureW, pictureH;
    };
    // The cases cover equal factors on both axes (1280 / 2592 and 960 / 1944, about 0.494),
    // unequal ones (about 0.741 and 0.556), an unknown camera size, and a factor of 1.
    for (const Case& t : {Case{2592, 1944, 1280, 960}, Case{2592, 1944, 1920, 1080}, Case{0, 0, 1280, 960},
                          Case{640, 480, 640, 480}}) {
        SCOPED_TRACE(testing::Message() << t.cameraW << "x" << t.cameraH << " for " << t.pictureW);
        DeviceProfile profile;
        CameraCalibration c;
        c.cameraSizeX = t.cameraW;
        c.cameraSizeY = t.cameraH;
        c.SetInversePerspective(&profile, cv::Mat(h), cv::Size(t.pictureW, t.pictureH));
        // Setting the matrix does not raise the flag on this object; reading the saved key does so
        // on the other one below.
        EXPECT_FALSE(c.hasInversePerspective);
        const cv::Mat back = c.ScaledInversePerspective(cv::Size(t.pictureW, t.pictureH));
        EXPECT_LT(cv::norm(back, cv::Mat(h), cv::NORM_INF), 1e-12);
        // Without a camera size there is nothing to scale by, so the matrix is kept as given.
        if (t.cameraW == 0) {
            EXPECT_LT(cv::norm(c.inversePerspective, cv::Mat(h), cv::NORM_INF), 1e-15);
        }

        CameraCalibration read;
        read.ReadJson(&profile);
        ASSERT_TRUE(read.hasInversePerspective);
        EXPECT_LT(cv::norm(read.inversePerspective, c.inversePerspective, cv::NORM_INF), 1e-15);
    }
}

TEST(CameraCalibrationKeys, ScaledInversePerspectiveMapsTheSamePointsOnTheScaledPicture)
{
    // At equal scale factors S H S^-1: a picture point scaled by s lands on
    // the output point scaled by s.
    CameraCalibration c;
    // 2000 / 1000 and 1000 / 500 are both 2, the equal factors this test relies on.
    c.cameraSizeX = 1000;
    c.cameraSizeY = 500;
    // Written row by row here, unlike the stored keys.
    c.inversePerspective = (cv::Mat_<double>(3, 3) << 1.1, 0.1, 20, -0.05, 0.9, 10, 0.0002, 0.0001, 1);
    const cv::Mat scaled = c.ScaledInversePerspective(cv::Size(2000, 1000));
    const std::vector<cv::Point2f> points{{100, 50}, {900, 450}, {10, 400}};
    std::vector<cv::Point2f> original, onScaled, scaledPoints;
    for (const cv::Point2f& p : points)
        scaledPoints.push_back(p * 2);
    // For (100, 50) the sums are 135, 50 and 1.025, giving about (131.71, 48.78). The doubled
    // point (200, 100) must give about (263.41, 97.56). The points are floats, so the comparison
    // allows 1e-3.
    cv::perspectiveTransform(points, original, c.inversePerspective);
    cv::perspectiveTransform(scaledPoints, onScaled, scaled);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LT(cv::norm(onScaled[i] - original[i] * 2), 1e-3);
}

TEST(CameraCalibrationKeys, ScaledCameraMatrixScalesRowsByPictureSize)
{
    CameraCalibration c;
    c.cameraMatrix = (cv::Mat_<double>(3, 3) << 1000, 1, 640, 0, 1010, 480, 0, 0, 1);
    c.cameraSizeX = 1280;
    c.cameraSizeY = 960;
    const cv::Mat k = c.ScaledCameraMatrix(cv::Size(2560, 1440));
    EXPECT_DOUBLE_EQ(k.at<double>(0, 0), 2000);
    EXPECT_DOUBLE_EQ(k.at<double>(0, 1), 2);
    EXPECT_DOUBLE_EQ(k.at<double>(0, 2), 1280);
    EXPECT_DOUBLE_EQ(k.at<double>(1, 1), 1515);
    EXPECT_DOUBLE_EQ(k.at<double>(1, 2), 720);
    EXPECT_DOUBLE_EQ(k.at<double>(2, 2), 1);
    EXPECT_EQ(cv::norm(c.ScaledCameraMatrix(cv::Size(1280, 960)), c.cameraMatrix, cv::NORM_INF), 0.0);
}

// Each field is first moved away from its cleared value, so one that ClearSamples skipped would
// show. mapsStale goes the other way, from false to true.
TEST(CameraCalibrationKeys, ClearSamplesEmptiesTheSolverState)
{
    CameraCalibration c;
    c.acceptedImages = 3;
    c.captureIndex = 2;
    c.committedCount = 4;
    c.averageError = 0.3f;
    c.lastViewError = 0.4f;
    c.imagePoints.resize(4);
    c.objectPoints.resize(4);
    c.commitStack = {0, 2};
    c.mapsStale = false;
    c.ClearSamples();
    EXPECT_EQ(c.acceptedImages + c.captureIndex + c.committedCount, 0);
    EXPECT_EQ(c.averageError + c.lastViewError, 0.0f);
    EXPECT_TRUE(c.imagePoints.empty() && c.objectPoints.empty() && c.commitStack.isEmpty());
    EXPECT_TRUE(c.mapsStale);
}
