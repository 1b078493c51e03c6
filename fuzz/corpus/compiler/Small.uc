class Small extends Object;

var int A;

function F() { A = 1; }
