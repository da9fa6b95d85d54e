#!/bin/sh
# Makes espressif-oui.csv: the entries of Debian's ieee-data OUI list
# (package ieee-data, /usr/share/ieee-data/oui.csv) for the 47 three-octet
# prefixes of the Wi-Fi module table, and every assignment B8F09x and E0986x,
# which an address list that drops leading zeros writes "b8:f0:9x" and
# "e0:98:6x". A prefix the list does not hold is absent from the output.
# Run once; the output is kept: sh espressif-oui.sh > espressif-oui.csv
grep -E '^MA-L,(10512C|18FE34|240AC4|2462AB|246F28|24B2DE|2C3AE8|2CF432|30AEA4|3C71BF|40F520|483FDA|4C11AE|500291|545AA6|5CCF7F|600194|68C63A|70039F|7C9EBD|7CDFA1|807D3A|840D8E|84CCA8|84F3EB|8CAAB5|9097D5|98F4AB|A020A6|A47B9D|A4CF12|AC67B2|ACD074|B4E62D|B8F009|BCDDC2|C44F33|C82B96|CC50E3|D8A01D|D8F15B|DC4F22|E09806|ECFABC|F008D1|F4CFA2|FCF5C4|B8F09[0-9A-F]|E0986[0-9A-F]),' \
    /usr/share/ieee-data/oui.csv | cut -d, -f2,3 | tr -d '"' | sort
