# Common look of the sensitivity plots. The runner loads this file first and
# then writes the terminal, the output file and the plot commands of each
# mode (measured curves, impairments, the ideal receiver and a peer).
set grid xtics ytics lc rgb '#d0d0d0'
set key outside right top vertical Left reverse noenhanced
set border 3
set xtics nomirror
set ytics nomirror
set mxtics 2
set style data linespoints
set pointsize 0.8
set colorsequence podo
