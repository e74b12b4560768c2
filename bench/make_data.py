"""The benchmark's shared input files, written into FOLDER:
  corpus.txt  200 documents of 1000 words from a dictionary of 500, drawn
              from a mixture of topics (one document per line, 0-based
              words), read by the words-only build and by the npm peer;
  points.txt  4000 points of the unit square, whose distances both Octave
              and numpy compute for the affinity comparison.
    /usr/bin/python3 make_data.py FOLDER"""
import os
import random
import sys


def main():
    folder = sys.argv[1]
    random.seed(15)
    words, topics = 500, 20
    vocabulary = [[random.randrange(words) for _ in range(60)] for _ in range(topics)]
    with open(os.path.join(folder, "corpus.txt"), "w") as corpus:
        for _ in range(200):
            mixture = random.sample(range(topics), 3)
            document = []
            for _ in range(1000):
                if random.random() < 0.8:
                    document.append(random.choice(vocabulary[random.choice(mixture)]))
                else:
                    document.append(random.randrange(words))
            corpus.write(" ".join(map(str, document)) + "\n")
    with open(os.path.join(folder, "points.txt"), "w") as points:
        for _ in range(4000):
            points.write("%.17g %.17g\n" % (random.random(), random.random()))


main()
