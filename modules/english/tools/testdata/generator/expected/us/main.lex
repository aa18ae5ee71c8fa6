BUILD:1
Capt. /np
Paris /np
Parises /np
Ph.D. /n
Sub-Lt. /np
U.S. /np
a.m. /b
café /n002
carry /r01	/v004
city /r01	/n004
color /n002
color /v002
dog /n002
e.g. /b
fox /n003
go /v005
happy /r01	/a01
make /n005
make /r01	/v003
mouse /n002
mouse /r17	/b
q.t. /b
quick /a00 /r01
sang /r20	/b
walk /n002
walk /v002
