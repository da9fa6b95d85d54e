; Kestrelux test
; xTool device profile, user origin
; Bounds: X10 Y10 to X25 Y20.1
M9 S0 N0
M101
M17 S1
M106 S0
M3 S0
G0 F3000
G21
M28
G90
G0 X5 Y7.5
G91
; Cut @ 20 mm/sec, 50% power
M15 S4
G0 X0Y0
; Layer C00
G1 X5S500F1200
G1 Y5
G1 X-5
G1 Y-5
; Cut @ 10 mm/sec, 80% power
M15 S0
G0 X10Y0
; Layer C01 Pass 1 of 3
G1 X5S800F600
G1 Y2
; Layer C01 Pass 2 of 3
G1 Y-2
G1 X-5
; Layer C01 Pass 3 of 3
G1 X5
G1 Y2
; Image @ 100 mm/sec, 40% power
M15 S4
G0 X-15Y8
; Layer C02
G1 X0.5F6000S400
G0 X0.3Y0.1
G1 X-0.6S200
M15 S0
G1 S0
M5
M9 S0 N0
G90
; return to user-defined finish pos
G0 X1 Y2
M18
