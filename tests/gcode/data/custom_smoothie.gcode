;Kestrelux test
;Custom GCode device profile, absolute coords
;Bounds: X0 Y0 to X10.8 Y20.1
G00 G17 G40 G21;Restore metric mode
G54
G90;Restore absolute mode
;Cut @ 100 mm/sec, 50% power
M106
M5
G0 X0Y0
G4 P0.2
;Layer C00
M4
G1 X10S500F6000
G1 Y10
G1 X0
G1 Y0
;Image @ 200 mm/sec, 40% power
M106
M5
G0 X10Y20
;Layer C01
G91
M4
G1 X0.5S400F12000
G1 X0.1S0
G1 X0.2S200
G1 Y0.1S0
G1 X-0.6S100
G90;Restore absolute mode
M5
M107
G90;Restore absolute mode
;return to user-defined finish pos
G0 X0Y0
M2
