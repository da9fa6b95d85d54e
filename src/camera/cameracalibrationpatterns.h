#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The two printed calibration patterns the lens solver looks for.

// Asymmetric circle grid: 4 circles a row, 11 rows, 21.75 mm apart.
constexpr int kCircleGridColumns = 4;
constexpr int kCircleGridRows = 11;
constexpr float kCircleGridSpacing = 21.75f;

// AprilTag board: 6 columns x 9 rows of tag36h11 markers 30 mm apart, ids
// 42 + 6 x row + column.
constexpr int kBoardColumns = 6;
constexpr int kBoardRows = 9;
constexpr int kBoardMarkers = kBoardColumns * kBoardRows;
constexpr int kBoardFirstId = 42;
constexpr float kBoardSpacing = 30.0f;

// The 44 grid points on the pattern (z = 0), row by row.
std::vector<cv::Point3f> CircleGridObjectPoints();
// True when `id` is a marker of the board; `position` receives its place.
bool BoardMarkerPosition(int id, cv::Point3f& position);

// Finds the 44 circle centres in a grey picture, in the order of
// CircleGridObjectPoints. Throws cv::Exception on a library error.
bool FindCircleGrid(const cv::Mat& grey, std::vector<cv::Point2f>& centres);
// Detects tag36h11 markers in a grey picture (any id); each marker has four
// corners, clockwise from its top left. Throws cv::Exception on a library error.
void DetectBoardMarkers(const cv::Mat& grey, std::vector<int>& ids, std::vector<std::vector<cv::Point2f>>& corners);
