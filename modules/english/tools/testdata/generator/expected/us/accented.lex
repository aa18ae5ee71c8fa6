naïve /n
naïvely /b
