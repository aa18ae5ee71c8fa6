colour /n
colours /n
