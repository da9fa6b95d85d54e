#!/usr/bin/env python3
"""Writes eps_operands_across_lines.eps: an Illustrator EPS whose operators
take operands written on earlier lines, as writers that wrap long lines do.
It draws one red triangle 100 points wide (35.28 mm) and 86.6 points tall
(30.55 mm): the colour's four numbers span two lines, the move's two, the
first line's one number on the line before, the second line's numbers and
operator on three lines. Run from this folder."""

BODY = """%!PS-Adobe-3.0 EPSF-3.0
%%Creator: make_operands_across_lines.py
%%BoundingBox: 0 0 100 100
%AI5_FileFormat 4.0
%%EndComments
%%BeginProlog
%%EndProlog
%%BeginSetup
%%EndSetup
%AI5_BeginLayer
1 1 1 1 0 0 0 0 0 0 Lb
(Layer 1) Ln
0 1 1
0 K
0
0 m
100
0 L
50
86.6
L
s
LB
%AI5_EndLayer--
%%PageTrailer
%%Trailer
%%EOF
"""

with open("eps_operands_across_lines.eps", "w", newline="\n") as f:
    f.write(BODY)
