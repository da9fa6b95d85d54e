;Kestrelux test
;Custom GCode device profile, absolute coords
;Bounds: X0 Y0 to X10.8 Y20.1
G00 G17 G40 G21;Restore metric mode
G54
G90;Restore absolute mode
;Cut @ 100 mm/sec, 50% power
M8
M67 E0 Q0
G0 X0Y0
G4 P0.2
;Layer C00
M67 E0 Q500
G1 X10F6000
G1 Y10
G1 X0
G1 Y0
;Image @ 200 mm/sec, 40% power
M8
M67 E0 Q0
G0 X10Y20
;Layer C01
G91
M67 E0 
M67 E0 Q400
G1 X0.5F12000
M67 E0 Q0
G1 X0.1
M67 E0 Q200
G1 X0.2
M67 E0 Q0
G1 Y0.1
M67 E0 Q100
G1 X-0.6
G90;Restore absolute mode
M67 E0 Q0
M9
G90;Restore absolute mode
;return to user-defined finish pos
G0 X0Y0
M2
