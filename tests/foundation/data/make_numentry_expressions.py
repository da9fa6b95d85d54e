#!/usr/bin/env python3
# Writes numentry_expressions.tsv: typed text, unit system (0 mm, 1 in,
# 2 unitless) and the value Python's eval gives for the same arithmetic
# written in Python, or "fail" where the text must not evaluate.
# Made with: python3 make_numentry_expressions.py > numentry_expressions.tsv
import math

MM, IN, PLAIN = 0, 1, 2
FACTORS = {MM: dict(m=1, c=10, i=25.4, f=12 * 25.4),
           IN: dict(m=1 / 25.4, c=10 / 25.4, i=1, f=12),
           PLAIN: dict(m=1, c=10, i=25.4, f=12 * 25.4)}

# (typed text, unit system, the same arithmetic as Python, or None to fail)
CASES = [
    ("12.5", MM, "12.5"),
    ("1in", MM, "1*i"),
    ("10mm+1cm", MM, "10*m+1*c"),
    ("2'", MM, "2*f"),
    ('3/8"', MM, "3/8*i"),
    ("(10+5)*2", MM, "(10+5)*2"),
    ("sin(0)", MM, "sin(0)"),
    ("in", MM, None),
    ("10 mm", MM, "10*m"),
    ("10 in", MM, "10*i"),
    ("2in+3in", MM, "2*i+3*i"),
    ("1.5cm", MM, "1.5*c"),
    ("2cm*3", MM, "2*c*3"),
    ("1ft", MM, "1*f"),
    ("sqrt(16)mm", MM, "sqrt(16)*m"),
    ("min(1in, 30)", MM, "min(1*i, 30)"),
    ("max(1,2,3)", MM, "max(1,2,3)"),
    ("2*pi", MM, "2*pi"),
    ("e^2", MM, "e**2"),
    ("1e3", MM, "1e3"),
    ("-5", MM, "-5"),
    ("cos(pi)*10", MM, "cos(pi)*10"),
    # A comma outside a function call is a digit group or a typo; neither may
    # silently become a different number.
    ("1,000", MM, None),
    ("1,5", MM, None),
    ("1,000.5mm", MM, None),
    ("0/0", MM, None),
    ("", MM, None),
    ("1+", MM, None),
    ("abc", MM, None),
    ("12..5", MM, None),
    ("25.4mm", IN, "25.4*m"),
    ("1/16", IN, "1/16"),
    ("1ft", IN, "1*f"),
    ("2.54cm", IN, "2.54*c"),
    ('3"', IN, "3*i"),
    ("6in+1'", IN, "6*i+1*f"),
    ("2*3", PLAIN, "2*3"),
    ("10mm", PLAIN, None),
]

env = dict(sin=math.sin, cos=math.cos, sqrt=math.sqrt, pi=math.pi, e=math.e, min=min, max=max)
for text, units, py in CASES:
    assert "\t" not in text
    if py is None:
        expected = "fail"
    else:
        expected = repr(float(eval(py, {"__builtins__": {}}, dict(env, **FACTORS[units]))))
    print(f"{text}\t{units}\t{expected}")
