program Score;
const Max = 10;
type TRec = record a: Integer; s: string; end;
var i, n: Integer; d: Double; r: TRec; arr: array of Double; s: string;
function Twice(x: Double): Double;
begin
  Result := 2 * x;
end;
begin
  SetLength(arr, Max);
  for i := 0 to High(arr) do arr[i] := Twice(i) / 3;
  n := 0;
  while n < Max do begin n := n + 1; if n mod 3 = 0 then continue; end;
  try s := IntToStr(n) + FloatToStr(arr[2]); except s := ''; end;
  case n of 1: d := 1; 10: d := 2; else d := 3; end;
  r.a := Length(s);
end.
