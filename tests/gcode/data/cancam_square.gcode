; Kestrelux test
; CanCam device profile, absolute coords
; Bounds: X0 Y0 to X10 Y10
G00 G17 G40 G21 G54
G90
; Cut @ 100 mm/sec, 50% power
M05
G0X0Y0
; Layer C00
M03
G1X10F6000
G1Y10
G1X0
G1Y0
M05
G1 S0
G90
; return to user-defined finish pos
G0 X0Y0
M2
