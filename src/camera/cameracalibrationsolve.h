#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Solves a lens from sample sets with the standard (k1, k2, p1, p2, k3) or
// the fisheye (k1 .. k4) model. True when both matrices hold only finite
// numbers. A library error gives false, an overall error of 9999 and sets
// `threw` when given.
bool RunCalibration(bool fisheye, const std::vector<std::vector<cv::Point2f>>& imageSets, cv::Size pictureSize,
                    const std::vector<std::vector<cv::Point3f>>& objectSets, cv::Mat& lensMatrix,
                    cv::Mat& coefficients, std::vector<cv::Mat>& rotations, std::vector<cv::Mat>& translations,
                    std::vector<float>& perSetErrors, double& overallError, bool* threw = nullptr);

// Overall RMS reprojection error in pixels; `perSetErrors` gets one entry per
// set. A library error gives 9999.
double ComputeReprojectionErrors(bool fisheye, const std::vector<std::vector<cv::Point3f>>& objectSets,
                                 const std::vector<std::vector<cv::Point2f>>& imageSets,
                                 const std::vector<cv::Mat>& rotations, const std::vector<cv::Mat>& translations,
                                 const cv::Mat& lensMatrix, const cv::Mat& coefficients,
                                 std::vector<float>& perSetErrors);
