#pragma once

// Questions and small updates over the application's layer lists that the
// layer list and the job runners share.

// For every vector layer in use and set to output, turns each auto-rotating
// Fill sub-layer on by its passes x angle per pass (the running offset that
// is never saved). True when one changed. Run after each job on a galvo
// device so that the next job scans at the next angles.
bool AdvanceAutoRotateAngles();
