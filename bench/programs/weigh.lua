local function weigh(sum, value, factor)
    return sum + value * factor
end
local total = 0
local i = 0
while i < 500000 do
    i = i + 1
    total = weigh(total, i, 3)
end
print(total)
