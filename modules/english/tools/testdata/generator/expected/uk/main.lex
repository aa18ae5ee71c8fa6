BUILD:1
Paris /np
café /n002
carry /r01	/v004
city /r01	/n004
colour /n002
dog /n002
fox /n003
go /v005
happy /r01	/a01
make /n005
make /r01	/v003
mouse /n002
mouse /r17	/b
quick /a00 /r01
sang /r20	/b
walk /n002
walk /v002
