# Prints Praat's pitch every 5 ms of one file: a line "time hz" per frame,
# "time 0" where it finds no voice. Praat's own defaults, except the range.
form Pitch track
    sentence File
    positive Floor 75
    positive Ceiling 1200
endform
sound = Read from file: file$
pitch = To Pitch: 0.005, floor, ceiling
frames = Get number of frames
for i to frames
    t = Get time from frame number: i
    f = Get value in frame: i, "Hertz"
    if f = undefined
        f = 0
    endif
    appendInfoLine: fixed$ (t, 4), " ", fixed$ (f, 4)
endfor
