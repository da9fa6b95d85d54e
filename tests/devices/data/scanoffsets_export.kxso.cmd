# Made with jq (Debian's jq 1.6), not by our writer:
echo '{"ScanOffsets":[{"Speed":100,"LineShift":0.25,"StartAdjust":-0.125},{"Speed":400,"LineShift":0.5,"StartAdjust":0},{"Speed":1500,"LineShift":-0.75,"StartAdjust":1.5}]}' | jq --indent 4 -S . > scanoffsets_export.kxso
