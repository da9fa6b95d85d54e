; Kestrelux test
; LinuxCNC device profile, absolute coords
; Bounds: X0 Y0 to X10 Y10
G21
G90
; Cut @ 100 mm/sec, 50% power
M8
M67 E0 Q0
G0 X0 Y0
G4 P0.5
; Layer C00
M67 E0 Q0.5
G1 X10F6000
G1  Y10
G1 X0
G1  Y0
M9
M67 E0 Q0
G90
; return to user-defined finish pos
G0 X0 Y0
M2
