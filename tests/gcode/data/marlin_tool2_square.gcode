; Kestrelux test
; Marlin device profile, absolute coords
; Bounds: X0 Y0 to X10 Y10
G21
G90
; Cut @ 100 mm/sec, 50% power
M8
M106 S0 P2
G0 X0 Y0
; Layer C00
M106 P2 S127.5
G1 X10F6000
G1  Y10
G1 X0
G1  Y0
M9
M106 S0 P2
G90
; return to user-defined finish pos
G0 X0 Y0
