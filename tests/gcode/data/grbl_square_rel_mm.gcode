; Kestrelux test
; GRBL device profile, current position
; Bounds: X0 Y0 to X10 Y10
G00 G17 G40 G21 G54
G91
M4
; Cut @ 100 mm/sec, 50% power
M8
G0 X0Y0
; Layer C00
G1 X10S500F6000
G1 Y10
G1 X-10
G1 Y-10
M9
G1 S0
M5
; return to starting pos
G0 X0Y0
M2
