; Kestrelux test
; Smoothieware device profile, absolute coords
; Bounds: X0 Y0 to X10 Y10
G00 G17 G40 G21 G54
G90
M3
; Cut @ 100 mm/sec, 50% power
M106
G0 X0Y0
G91
G1 Z0.01 F6 S0.8
G1 Z-0.01 F6 S0.8
G1 S0
G0
G90
; Layer C00
G1 X10S0.5F6000
G1 Y10
G1 X0
G1 Y0
M107
G1 S0
M5
G90
; return to user-defined finish pos
G0 X0Y0
M2
