; Kestrelux test
; GRBL-LPC device profile, absolute coords
; Bounds: X10 Y20 to X10.8 Y20.1
G00 G17 G40 G21 G54
G90
M4
; Image @ 200 mm/sec, 40% power
M8
G0 X10Y20
; Layer C01
G91
G1 X.5F12000S400
X.1S0
X.2S200
Y.1S0
X-.6S100
G90
M9
G1 S0
M5
G90
; return to user-defined finish pos
G0 X0Y0
M2
