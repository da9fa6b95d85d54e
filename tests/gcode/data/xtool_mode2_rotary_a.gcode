; Kestrelux test
; xTool device profile, absolute coords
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

G91
G0 X0 Y0
G90
; Cut @ 20 mm/sec, 50% power
M15 S4
G0 X0A0
; Layer C00
G1 X5S500F1200
G1 A11.459F2750.2
G1 X0F1200
G1 A0F2750.2
; Cut @ 10 mm/sec, 80% power
M15 S0
G0 X10A0
; Layer C01 Pass 1 of 3
G1 X15S800F600
G1 A4.584F1375.1
; Layer C01 Pass 2 of 3
G1 A0
G1 X10F600
; Layer C01 Pass 3 of 3
G1 X15
G1 A4.584F1375.1
; Image @ 100 mm/sec, 40% power
M15 S4
G0 X0A22.918
; Layer C02
G91
G1 X0.5F6000S400
G0 X0.3A0.229
G1 X-0.6S200
G90
M15 S0

G91
G0 X0 Y0
G1 S0
M5
M9 S0 N0
G90
; return to user-defined finish pos
G0 X1 Y2
M18
