#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Helpers that place a perspective-mapped camera picture on the work area.

// The corners (0, 0), (w, 0), (w, h), (0, h) mapped by `homography`.
std::vector<cv::Point2f> ProjectImageCorners(const cv::Mat& homography, cv::Size pictureSize);

// One Sutherland-Hodgman step against a vertical (X) or horizontal (Y) line.
// With `keepLower` the points at or below the line stay, else those above.
std::vector<cv::Point2f> ClipPolygonX(const std::vector<cv::Point2f>& polygon, float lineX, bool keepLower);
std::vector<cv::Point2f> ClipPolygonY(const std::vector<cv::Point2f>& polygon, float lineY, bool keepLower);

// Bounds of the projected picture outline clipped to `rect`; (0, 0, 0, 0)
// when nothing of it lies inside.
cv::Rect2f ClippedImageBounds(const cv::Mat& homography, cv::Size pictureSize, const cv::Rect2f& rect);

// `homography` followed by a translation of its output by (dx, dy).
cv::Mat OffsetPerspective(const cv::Mat& homography, float dx, float dy);
