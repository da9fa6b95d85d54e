#pragma once

// Abstract layer settings: the queries that cut planning, the canvas and the
// layer list ask of any setting. CutSetting is the one implementation.
class CutBase {
public:
    CutBase() = default;
    CutBase(const CutBase&) = default;
    CutBase& operator=(const CutBase&) = default;
    virtual ~CutBase() = default;

    virtual bool IsTool() const { return false; }
    virtual bool HasAnyFill() const { return false; }
    virtual bool HasFill() const { return false; }
    virtual bool HasOffsetFill() const { return false; }
    virtual bool HasLine() const { return false; }
    virtual bool IsImage() const { return false; }
    virtual float GetSpeed() const = 0;
};
