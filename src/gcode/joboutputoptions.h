#pragma once

// What the job start tells the job writer beyond the cut plan: where the job
// sits, how it is aligned, the rotary and feeder set-up, and where a resumed
// job starts. Filled by the machine controls, read by GenerateCuts and the
// frame commands.
struct JobOutputOptions
{
    float originX = 0;                  // mm, plan coordinates
    float originY = 0;
    int originMode = 2;                 // 0 current position, 1 user origin, 2 absolute
    int alignH = 0;
    int alignV = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    float zReference = 0;               // mm; layer Z offsets are taken from it
    bool rotaryEnabled = false;
    int rotaryAxis = 1;                 // index into the axis letters Y, Z, A, B
    float rotaryUnitsPerRotation = 360;
    float rotaryDiameter = 0;           // mm
    bool feederEnabled = false;
    bool feedFirst = false;
    bool feedPause = false;
    float feedDistance = 0;             // mm
    float feedDelay = 0;
    int repeatCount = 1;
    bool resumeEnabled = false;
    int resumeShape = 0;
    int resumePass = 0;
    int resumePrimitive = 0;
    // Leaves the galvos where the job ends instead of at the field centre.
    bool keepEndPosition = false;
};
