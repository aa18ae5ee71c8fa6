's /n002/FG
's /n003/FG
. /a00/FA
. /n002/FA
. /n003/FA
. /n005/FA
. /r20	/b/FC
. /r20	/b/FD
. /v002/FA
. /v005/FA
e /r01	/v003/FA
ed /v002/FC
ed /v002/FD
er /a00/FH
es /n003/FF
es /r01	/v003/FB
est /a00/FI
ice /r17	/b/FF
ice's /r17	/b/FG
ied /r01	/v004/FC
ied /r01	/v004/FD
ier /r01	/a01/FH
ies /r01	/n004/FF
ies /r01	/v004/FB
ies' /r01	/n004/FG
iest /r01	/a01/FI
ing /r01	/v003/FE
ing /v002/FE
ing /v005/FE
s /n002/FF
s /n005/FF
s /v002/FB
y /r01	/a01/FA
y /r01	/n004/FA
y /r01	/v004/FA
y's /r01	/n004/FG
ying /r01	/v004/FE
