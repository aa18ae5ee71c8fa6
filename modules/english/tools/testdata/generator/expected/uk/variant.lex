color /n
colors /n
