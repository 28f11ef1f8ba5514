# Prints the median pitch in Hz over the voiced frames of one file, or
# --undefined-- when no frame is voiced.  Praat's own defaults, except the range.
form Median pitch
    sentence File
    positive Floor 75
    positive Ceiling 600
endform
sound = Read from file: file$
pitch = To Pitch: 0, floor, ceiling
median = Get quantile: 0, 0, 0.5, "Hertz"
writeInfoLine: fixed$ (median, 6)
