; Kestrelux test
; GRBL device profile, absolute coords
; Bounds: X0 Y0 to X10 Y10
G00 G17 G40 G21 G54
G90
M4
; Cut @ 100 mm/sec, 50% power
M8
G0 X0Y0
; Layer C00
G1 X10S500F6000
G1 Y10
G1 X0
G1 Y0
M9
G1 S0
M5
G90
; return to user-defined finish pos
G0 X0Y0
M2
