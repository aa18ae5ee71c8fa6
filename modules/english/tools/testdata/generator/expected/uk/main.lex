BUILD:1
'bout /b
'cause /b
'cept /b
'cos /b
'course /b
'em /b
'fraid /b
'gainst /b
'n' /b
'neath /b
'nuff /b
'round /b
'til /b
'tis /b
'twas /b
'tween /b
'twere /b
'twill /b
'twixt /b
'twould /b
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
colour /n002
crème /n
dog /n002
e.g. /b
fox /n003
go /v005
happy /r01	/a01
make /n005
make /r01	/v003
might /n
mightn't've /b
mouse /n002
mouse /r17	/b
o' /b
q.t. /b
quick /a00 /r01
résumé /n
résumés /n
sang /r20	/b
there /n
there'd /b
there'll /b
walk /n002
walk /v002
