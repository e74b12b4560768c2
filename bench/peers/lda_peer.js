// The npm registry's `lda` package (a collapsed Gibbs LDA in JavaScript) on
// the benchmark's corpus file: words per second of its sampler.
//   node lda_peer.js PACKAGE_DIR CORPUS K SWEEPS
// The package's exported function parses text and runs a fixed 10000
// sweeps, so its sampler object (configure, gibbs: the package's own code,
// unchanged) is reached by evaluating lib/lda.js with one line added that
// exports it, and driven on the corpus's word indices. Each figure is the
// time of SWEEPS sweeps less the time of one, per sweep.
'use strict';
const fs = require('fs');
const path = require('path');
const Module = require('module');

const [packageDir, corpusPath, topics, sweepArg] = process.argv.slice(2);
const source = path.join(packageDir, 'lib', 'lda.js');
const loaded = new Module(source, module);
loaded.filename = source;
loaded.paths = Module._nodeModulePaths(path.dirname(source));
loaded._compile(fs.readFileSync(source, 'utf8') + '\nmodule.exports.sampler = lda;\n', source);
const sampler = loaded.exports.sampler;

const documents = fs.readFileSync(corpusPath, 'utf8').split('\n')
  .filter((line) => line.trim().length > 0)
  .map((line) => line.trim().split(/\s+/).map(Number));
let V = 0;
let tokens = 0;
for (const document of documents) {
  tokens += document.length;
  for (const word of document) V = Math.max(V, word + 1);
}
const K = Number(topics);
const sweeps = Number(sweepArg);

// Sweeps only: no burn-in statistics, no samples of theta or phi.
function timeSweeps(count) {
  sampler.configure(documents, V, count, count, count + 1, 0, undefined);
  const start = process.hrtime.bigint();
  sampler.gibbs(K, 0.1, 0.01);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

timeSweeps(1);  // warms the JIT
let best = Infinity;
for (let repeat = 0; repeat < 2; ++repeat) {
  best = Math.min(best, (timeSweeps(sweeps) - timeSweeps(1)) / (sweeps - 1));
}
console.log(`peer.lda.K${K}.words_per_second ${tokens / best}`);
