/*
 * Registers the types that queued signals must copy between threads, and gives the optional slots
 * empty bodies, so a worker overrides just those it supports.
 */
#include "camera/visionworker.h"

void RegisterVisionTypes()
{
    qRegisterMetaType<VisionCameraSettings>("VisionCameraSettings");
    qRegisterMetaType<cv::Mat>("cv::Mat");
    qRegisterMetaType<ModeList*>("ModeList*");
    qRegisterMetaType<QList<QString>>("QList<QString>");
}

VisionWorker::~VisionWorker() = default;

void VisionWorker::setMode(int) {}
void VisionWorker::startMode(int) {}
void VisionWorker::stopMode(int) {}
void VisionWorker::accepted(void*) {}
void VisionWorker::requestSettings() {}
void VisionWorker::updateSettings(VisionCameraSettings) {}
